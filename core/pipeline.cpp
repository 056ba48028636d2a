/*
 * Tracks items through a ring of slots, each slot's stage counting up from 0 (reading) to
 * m_stages, which marks it free. take() picks a task and marks its slot running, the caller runs
 * it, and done() must follow to advance or free the slot. A failure lowers m_failedAt, and items
 * from that number on are dropped while earlier ones carry on.
 */
#include "core/pipeline.h"

namespace core {

PipelineSchedule::PipelineSchedule(std::size_t slots, std::vector<bool> serial)
    : m_slots(slots), m_serial(std::move(serial)), m_stages(m_serial.size() + 1),
      m_nextInStage(m_stages, 0)
{
    for (Slot &slot : m_slots)
        slot.stage = m_stages;
}

bool PipelineSchedule::mayRun(const Slot &slot) const
{
    if (slot.running || slot.stage == 0 || slot.stage == m_stages || slot.item >= m_failedAt)
        return false;
    // A serial stage admits only the item whose turn it is: with m_nextInStage at 3, item 4 waits
    // even if it is ready.
    return !m_serial[slot.stage - 1] || m_nextInStage[slot.stage] == slot.item;
}

bool PipelineSchedule::mayRead() const
{
    // Item n goes only into slot n % size, so with 4 slots item 6 waits for item 2 to leave slot
    // 2, even when others are free.
    return !m_reading && !m_ended && m_nextRead < m_failedAt &&
           m_slots[m_nextRead % m_slots.size()].stage == m_stages;
}

bool PipelineSchedule::take(Task &task)
{
    // A serial stage first, the last one most: it frees a slot, and serial stages hold the
    // items behind them up. Then the reading, then the oldest item a parallel stage waits for.
    Slot *chosen = nullptr;
    for (std::size_t pass = 0; pass < 2 && !chosen; ++pass) {
        for (Slot &slot : m_slots) {
            if (!mayRun(slot) || m_serial[slot.stage - 1] != (pass == 0))
                continue;
            if (!chosen || (pass == 0 ? slot.stage > chosen->stage : slot.item < chosen->item))
                chosen = &slot;
        }
        if (pass == 0 && !chosen && mayRead()) {
            Slot &slot = m_slots[m_nextRead % m_slots.size()];
            slot = {m_nextRead, 0, true};
            m_reading = true;
            ++m_running;
            task = {std::size_t(&slot - m_slots.data()), 0, m_nextRead};
            return true;
        }
    }
    if (!chosen)
        return false;
    chosen->running = true;
    ++m_running;
    task = {std::size_t(chosen - m_slots.data()), chosen->stage, chosen->item};
    return true;
}

void PipelineSchedule::done(const Task &task, bool ended, std::exception_ptr failure)
{
    Slot &slot = m_slots[task.slot];
    slot.running = false;
    --m_running;
    if (task.stage == 0)
        m_reading = false;
    if (failure) {
        m_failure.note(std::size_t(task.item), std::move(failure));
        m_failedAt = std::min(m_failedAt, task.item);
        // The serial counter stays put here; only later items would wait on it, and those are
        // dropped.
        slot.stage = m_stages;
        dropFailed();
        return;
    }
    if (ended) {
        m_ended = true;
        slot.stage = m_stages;
        return;
    }
    // Counters move only on success, so a reading that found nothing uses up no item number.
    if (task.stage == 0)
        ++m_nextRead;
    else if (m_serial[task.stage - 1])
        ++m_nextInStage[task.stage];
    ++slot.stage;
    if (slot.item >= m_failedAt)
        slot.stage = m_stages; // after an item that failed: dropped
}

void PipelineSchedule::dropFailed()
{
    for (Slot &slot : m_slots) {
        // A running slot is left to its thread; done() frees it when that task returns.
        if (!slot.running && slot.item >= m_failedAt)
            slot.stage = m_stages;
    }
}

std::size_t PipelineSchedule::ready() const
{
    std::size_t count = mayRead() ? 1 : 0;
    for (const Slot &slot : m_slots)
        count += mayRun(slot) ? 1 : 0;
    return count;
}

bool PipelineSchedule::finished() const
{
    if (m_running > 0 || mayRead())
        return false;
    for (const Slot &slot : m_slots) {
        if (slot.stage != m_stages && slot.item < m_failedAt)
            return false;
    }
    return true;
}

} // namespace core
