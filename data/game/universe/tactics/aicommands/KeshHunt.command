// A Kesh hunter's order: hold the area the mission names (E.area), give
// the weapons leave to fire past the energy budget, and ask the unit for a hostile ship within
// range band 3 (the KeshHunt race tactics answer it) and for critical
// damage at half the hull.
Rule Event CommandInit
	Action 'O:Hunting := 1; tSetTerritory(E.area, 100, 0); tEnergyMode(1, 0); tRequestShipInRangeEvent(3, 2); tRequestCriticalDamageEvent(#Kesh, 50)'
end
