#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Root reads and writes whatever the permission bits say. For as long as it lives, this takes
// that override away from the calling thread (the effective capabilities to bypass file
// permission checks), so that tests of what an ordinary user meets, such as a folder that cannot
// be read, also hold when the tests run as root. For other users it does nothing.
class WithoutFileOverride {
public:
    WithoutFileOverride() {
        if (!Get()) return;
        saved_[0] = data_[0];
        saved_[1] = data_[1];
        data_[0].effective &= ~(Bit(CAP_DAC_OVERRIDE) | Bit(CAP_DAC_READ_SEARCH));
        dropped_ = Set(data_);
    }
    ~WithoutFileOverride() {
        if (dropped_) Set(saved_);
    }
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

    // Whether permission bits now bind this thread: always for other users, for root once dropped.
    bool active() const { return ::geteuid() != 0 || dropped_; }

private:
    static unsigned Bit(int capability) { return 1u << capability; }
    bool Get() {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capget, &header, data_) == 0;
    }
    static bool Set(__user_cap_data_struct* data) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    __user_cap_data_struct data_[2] = {};
    __user_cap_data_struct saved_[2] = {};
    bool dropped_ = false;
};
