// The player's order "RunAway": the ship moves away from the order's target.
// The rules keep the order's state in the ship's variables for the battle
// screen and the console.
Rule Event CommandInit Action "O:Fleeing := 1" end
Rule Event ClearCommand Action "O:Fleeing := 0" end
