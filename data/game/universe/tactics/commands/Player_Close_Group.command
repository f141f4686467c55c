// The player's order "Close_Group": the ship closes in on the target with
// its group. The rules keep the order's state in the ship's variables for
// the battle screen and the console.
Rule Event CommandInit Action "O:Closing := 1" end
Rule Event ClearCommand Action "O:Closing := 0" end
