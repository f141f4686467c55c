// The player's order "DrainShield": the ship fires its shield-draining
// weapons at the target. The rules keep the order's state in the ship's
// variables for the battle screen and the console.
Rule Event CommandInit Action "O:Draining := 1" end
Rule Event ClearCommand Action "O:Draining := 0" end
