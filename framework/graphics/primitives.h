#pragma once
// Primitive shapes in the current colour and fill mode, drawn from fixed process-wide client
// vertex arrays: nothing is allocated and no sine or cosine is computed per call.
// Coordinates are drawing pixels (origin top-left, y down).

// A circle of the given radius around (x, y), with the points of the circle table.
void ofPaintCircle(float x, float y, float radius);
// An ellipse around (x, y) with the given full width and height.
void ofPaintEllipse(float x, float y, float width, float height);
// A rectangle placed by the rectangle anchor (corner or centre at (x, y)).
void ofPaintRect(float x, float y, float width, float height);
// A triangle through three points.
void ofPaintTriangle(float x1, float y1, float x2, float y2, float x3, float y3);
// A line; smoothed whenever line smoothing is on, filled or not.
void ofPaintLine(float x1, float y1, float x2, float y2);
