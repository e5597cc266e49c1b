#pragma once

/** `lumbra preview`: renders offline what the plug-in's preview of an element sounds like in
    a host at a given rate, block size and tempo. args are the arguments after "preview".
*/
int runPreviewCommand (int argc, char** argv);
