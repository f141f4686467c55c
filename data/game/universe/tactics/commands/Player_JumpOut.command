// The player's order "JumpOut": the ship leaves the battle (through the
// target gate, when given). The rules keep the order's state in the ship's
// variables for the battle screen and the console.
Rule Event CommandInit Action "O:Leaving := 1" end
Rule Event ClearCommand Action "O:Leaving := 0" end
