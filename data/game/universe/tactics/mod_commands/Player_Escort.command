// The demo mod's order "Escort": the ship stays with a ship of its own or
// an allied race. The rules keep the escorted ship in the ship's variables.
Rule Event CommandInit Action "O:Escorting := O:commandTarget" end
Rule Event ClearCommand Action "O:Escorting := 0" end
