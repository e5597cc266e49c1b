#pragma once

/** "lumbra serve ROOT PATH": prints what the page would receive for PATH with a library at
    ROOT. Body on stdout, MIME type on stderr; exit 1 when there is no resource.
*/
int runServeCommand (int argc, char** argv);
