/*
 * Takes the lock that keeps a second print queue from running, in the first of two folders that
 * can hold the lock file.
 */
#include "tools/printqueue/single_copy.h"

#include <system_error>

#include "platform/registry/registry.h"

namespace velmor::printqueue {

SingleCopy take_single_copy(const std::filesystem::path& program_dir) {
    SingleCopy copy;
    for (const std::filesystem::path& folder :
         {registry::store_path().parent_path(), program_dir}) {
        try {
            copy.guard = ui::SingleInstance::acquire(folder / kInstanceLock);
            // No guard without an exception means another process holds the lock. That settles the
            // answer, so the second folder is not tried.
            copy.another_runs = !copy.guard.has_value();
            return copy;
        } catch (const std::system_error&) {
            // No lock file can be kept there; the next folder.
        }
    }
    return copy;
}

}  // namespace velmor::printqueue
