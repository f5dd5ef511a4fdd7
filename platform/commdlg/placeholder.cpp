// Replaced as the area's sources land.
