// Test support: file permissions checked for the calling thread even when the tests run as root,
// who may otherwise write into any folder. The thread gives up its right to pass over
// permissions for the life of the object and takes it back after; a user without that right
// has nothing to give up, and the checks apply as they always do.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testing_support {

class ScopedPermissionChecks {
public:
    ScopedPermissionChecks() {
        if (syscall(SYS_capget, &header_, old_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {old_[0], old_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        // The capability calls act on this thread alone.
        lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~ScopedPermissionChecks() {
        if (lowered_)
            syscall(SYS_capset, &header_, old_);
    }
    ScopedPermissionChecks(const ScopedPermissionChecks&) = delete;
    ScopedPermissionChecks& operator=(const ScopedPermissionChecks&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct old_[2] = {};
    bool lowered_ = false;
};

}  // namespace testing_support
