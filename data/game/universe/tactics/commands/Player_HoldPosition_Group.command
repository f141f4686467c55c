// The player's order "HoldPosition_Group": the ship keeps its place in its
// group. The rules keep the order's state in the ship's variables for the
// battle screen and the console.
Rule Event CommandInit Action "O:Holding := 1" end
Rule Event ClearCommand Action "O:Holding := 0" end
