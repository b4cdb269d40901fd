#pragma once
// The screen renderer of the Ruvelo decoder: its start-up, its two error codes and the
// small numeric operations the screens share. All renderer state lives in one
// RendererState (ScreenState.h) that exists once per loaded plug-in and serves one record
// at a time; the plug-in resets it at every DllInitRecord and DllFree.

// Loads the resources (language flag 0: Russian, 1: any other) and sets the instrument
// state up; 1, or 0 after a failure (the renderer error code tells which).
int scr_init(int languageFlag);
// Returns the whole renderer state to its freshly loaded form.
void scr_reset_state();

// Read error: 0 none, 1 no memory, 2 a missing, empty or unreadable file or a bad record.
int scr_read_error();
// Renderer error code: 30 index, 40 FONT list, 40 + k font file k, 51 + n TEXT file n,
// 61 + n COLOR file n, 81 + n STYLE file n.
int scr_error_code();

float scr_fabs(float value);
float scr_sqrt(float value);
int scr_attenuate(int a, int g);
