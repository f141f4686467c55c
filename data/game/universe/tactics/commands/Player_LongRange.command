// The player's order "LongRange": the ship switches its long-range drive
// on; the drive charges, the ship turns into its jump direction and leaves.
// Another order before the ship is gone ends this one and switches the
// drive off again. The rules keep the order's state in the ship's
// variables for the battle screen and the console.
Rule Event CommandInit Action "O:Jumping := 1; activateDevice(O:longrange, 1)" end
Rule Event ClearCommand Action "O:Jumping := 0; activateDevice(O:longrange, 0)" end
