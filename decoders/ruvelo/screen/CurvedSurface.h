#pragma once
// The geometry of a curved wall (a pipe: a ring of thickness T around a circle of radius R)
// for the current settings: the set-up of the ring's legs from thickness, radius and input
// angle, and the three conversions between beam path, depth and position on the surface.
// A zero radius, leg chord or effective thickness gives 0 instead of dividing.

// Derives the leg geometry; clears the curved-surface flag when T or R is 0.
void scr_setup_curved();
// Depth (mm) of a beam path P (mm); stores the leg count.
float scr_curved_depth(float path);
// Leg count, surface distance X (mm, along the surface) and depth (mm) of a beam path.
void scr_curved_position(float path, int& legs, float& surface, float& depth);
// Beam path (mm) of a depth D (mm); stores the leg count.
float scr_curved_path(float depth);

// π as the instrument takes it.
constexpr float kScreenPi = 3.1415925f;
