// The player's order "Idle": the ship waits for orders; its unit AI defends
// it. The rules keep the order's state in the ship's variables for the
// battle screen and the console.
Rule Event CommandInit Action "O:Waiting := 1" end
Rule Event ClearCommand Action "O:Waiting := 0" end
