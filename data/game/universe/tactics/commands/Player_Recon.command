// The player's order "Recon": the ship scans the target. The rules keep the
// order's state in the ship's variables for the battle screen and the
// console.
Rule Event CommandInit Action "O:Scouting := 1" end
Rule Event ClearCommand Action "O:Scouting := 0" end
