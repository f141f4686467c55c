// A ship's patrol command: the ship keeps to its territory; the rules
// note when it reaches its goal or meets a ship.
Rule Event CommandInit Action "O:Patrolling := 1" end
Rule Event CO_TargetReached Action "O:Reached := O:Reached + 1" end
Rule Event CO_ShipInRange Action "O:Contacts := O:Contacts + 1" end
