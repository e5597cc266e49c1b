#pragma once

#include "content/LibraryIndexer.h"

#include <memory>
#include <string>

namespace alc
{

/** The indexer of a library folder, shared by everyone in the process who indexes the same
    folder (the same root bytes): every plug-in instance on the default library reads one index,
    made by one scan, kept current by one watcher and written to one cache file. It lives while
    anyone holds it.

    Letting go of it never waits, whatever its thread is doing: the last holder only asks it to
    stop, and when its thread runs, a thread of the registry's own destroys it once it has
    stopped. That thread ends when nothing is left to destroy; unloading the module joins it, so
    no indexer runs this module's code after it is gone. Any thread.
*/
std::shared_ptr<LibraryIndexer> shareLibraryIndexer (const std::string& libraryRootBytes);

/** Returns once every indexer let go of so far has stopped and is destroyed. For the moment the
    last plug-in object goes, before the module may be unloaded: the registry's own last wait
    comes in a static destructor, which Windows runs under its loader lock, where a thread still
    running can never be joined. The wait is bounded by how soon a stopping scan notices.
*/
void finishLetGoLibraryIndexers();

} // namespace alc
