// The player's order "Guard_Group": the ship guards the target with its
// group. The rules keep the order's state in the ship's variables for the
// battle screen and the console.
Rule Event CommandInit Action "O:Guarding := 1" end
Rule Event ClearCommand Action "O:Guarding := 0" end
