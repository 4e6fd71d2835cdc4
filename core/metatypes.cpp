#include "core/metatypes.h"

namespace YVN {

void RegisterMetaTypes()
{
}

} // namespace YVN
