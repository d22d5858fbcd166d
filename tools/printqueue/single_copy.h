#pragma once
// One running print queue per key store: copies that share the key store would print the same
// queue on the same printer.
#include <filesystem>
#include <optional>

#include "platform/ui/single_instance.h"

namespace velmor::printqueue {

inline constexpr const char* kInstanceLock = "VelmorRutaImpPedidos.lock";

struct SingleCopy {
    bool another_runs = false;                // the lock is held by another process
    std::optional<ui::SingleInstance> guard;  // held while it lives
};

// Takes the lock beside the key store, else (no lock file can be kept there) in program_dir.
// A copy that can keep its lock in neither runs unguarded.
SingleCopy take_single_copy(const std::filesystem::path& program_dir);

}  // namespace velmor::printqueue
