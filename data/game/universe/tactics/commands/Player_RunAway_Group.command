// The player's order "RunAway_Group": the ship moves away from the target
// with its group. The rules keep the order's state in the ship's variables
// for the battle screen and the console.
Rule Event CommandInit Action "O:Fleeing := 1" end
Rule Event ClearCommand Action "O:Fleeing := 0" end
