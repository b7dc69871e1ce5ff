#pragma once

#include <map>
#include <memory>
#include <mutex>

namespace tx
{

// One immutable table per size for the whole process: the first caller
// builds it with build(size), later callers of the same size share it, and
// it lives while anyone holds it. For tables every instance would otherwise
// compute and keep a copy of (a session may hold hundreds of instances).
// Takes a lock: call it while preparing, never on the audio thread.
template <typename Table>
std::shared_ptr<const Table> sharedTable(int size, Table (*build)(int))
{
    static std::mutex lock;
    static std::map<int, std::weak_ptr<const Table>> tables;
    const std::lock_guard<std::mutex> hold(lock);
    std::weak_ptr<const Table>& slot = tables[size];
    std::shared_ptr<const Table> table = slot.lock();
    if (table == nullptr)
    {
        table = std::make_shared<const Table>(build(size));
        slot = table;
    }
    return table;
}

} // namespace tx
