// The player's order "AttackDevice": the ship fires at the target's devices.
// The rules keep the order's state in the ship's variables for the battle
// screen and the console.
Rule Event CommandInit Action "O:DeviceAttack := 1" end
Rule Event ClearCommand Action "O:DeviceAttack := 0" end
