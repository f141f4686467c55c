// The player's order "LongRange": the ship starts its long-range drive. The
// rules keep the order's state in the ship's variables for the battle screen
// and the console.
Rule Event CommandInit Action "O:Jumping := 1" end
Rule Event ClearCommand Action "O:Jumping := 0" end
