// The player's order "DestroyHull": the ship fires its hull-breaking weapons
// at the target. The rules keep the order's state in the ship's variables
// for the battle screen and the console.
Rule Event CommandInit Action "O:HullAttack := 1" end
Rule Event ClearCommand Action "O:HullAttack := 0" end
