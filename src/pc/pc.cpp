// The virtual PC (being written).
