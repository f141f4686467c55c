// The player's order "Close": the ship closes in on the order's target.
// It flies to within range band 2 of the target, and its weapons take the
// target's hull first, past the energy budget if need be (other targets
// stay free for the unit AI); the rules keep the order's state in the
// ship's variables for the battle screen and the console.
Rule Event CommandInit
	Action 'O:Closing := 1; tMoveTo(O:commandTarget, 2, 1); tFireTo(O:commandTarget, 2); tEnergyMode(1, 0)'
end
Rule Event ClearCommand Action 'O:Closing := 0; tClearMove(); tClearFire()' end
