#pragma once
// The shape builder: free-form shapes of straight vertices, Bezier segments and Catmull-Rom
// curve vertices, in one or more contours, drawn in the current style when the shape ends.
// Outlines under the odd winding rule are drawn as line strips; every other shape goes through
// the GLU tessellator under the current winding rule. One shape is built at a time.

// Starts a shape (opens the smoothing wrapper for smoothed outlines).
void ofShapeBegin();
// Appends a straight vertex; restarts any curve.
void ofShapeVertex(float x, float y);
// Appends a Catmull-Rom curve vertex; from the fourth on, each adds the segment between the
// middle two of the newest four.
void ofShapeCurveVertex(float x, float y);
// Appends a cubic Bezier segment from the last vertex through two control points to (x3, y3).
void ofShapeBezierVertex(float x1, float y1, float x2, float y2, float x3, float y3);
// Ends the current contour (closing it back to its first point when asked) and starts another.
void ofShapeNextContour(bool close);
// Ends the shape (closing the last contour when asked) and draws it.
void ofShapeEnd(bool close);
// One Bezier segment from (x0, y0) to (x3, y3) as a shape of its own.
void ofPaintBezier(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
// One Catmull-Rom segment from (x1, y1) to (x2, y2) as a shape of its own.
void ofPaintCurve(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
