#pragma once

// What a screen reader is told about the panel, beyond what Qt says of its widgets by
// itself: the panel lists the ring, the two speeds and the weather block in the order they
// show, leaving out the arrows, which only decorate the speeds beside them; the ring is one
// node, a gauge whose name holds its reading and whose value is the reading in degrees.

// Installs these once for the process; the names themselves are the widgets' own.
void installAccessibleInterfaces();
