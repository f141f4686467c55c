// The player's order "SpecAttack": the ship uses its special weapons on the
// target. The rules keep the order's state in the ship's variables for the
// battle screen and the console.
Rule Event CommandInit Action "O:SpecialAttack := 1" end
Rule Event ClearCommand Action "O:SpecialAttack := 0" end
