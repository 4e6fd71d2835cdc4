#pragma once

namespace YVN {

// Registers the shared value types with the meta-type system, in the order
// and under the names that signals and slots use.
void RegisterMetaTypes();

} // namespace YVN
