// Screen output (being written).
