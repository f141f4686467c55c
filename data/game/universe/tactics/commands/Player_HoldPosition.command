// The player's order "HoldPosition": the ship keeps its place and fights
// from there. The rules keep the order's state in the ship's variables for
// the battle screen and the console.
Rule Event CommandInit Action "O:Holding := 1" end
Rule Event ClearCommand Action "O:Holding := 0" end
