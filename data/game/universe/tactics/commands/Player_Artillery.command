// The player's order "Artillery": the ship shells the target from long
// range. The rules keep the order's state in the ship's variables for the
// battle screen and the console.
Rule Event CommandInit Action "O:Shelling := 1" end
Rule Event ClearCommand Action "O:Shelling := 0" end
