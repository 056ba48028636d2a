#pragma once

namespace core {

// Asks for the memory at `address` ahead of its use; changes nothing. For passes that visit rows
// in an order of their own, where the hardware cannot guess what comes next.
inline void prefetchAddress(const void *address)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // GCC's dead-code pass drops __builtin_prefetch under a condition in inline code.
    asm volatile("prefetcht0 (%0)" : : "r"(address));
#else
    __builtin_prefetch(address);
#endif
}

} // namespace core
