// A ship's attack command: the unit AI picks targets by itself; the rules
// count the attacks that ran out of ammunition.
Rule Event CommandInit Action "O:Attacking := 1" end
Rule Event CO_WeaponRunOut Action "O:Empty := 1" end
