/*
 * Holds what a timeline knows about one speaker slot: a name, the slot number and two segment
 * lists, finalized and tentative. New segments enter through the append methods, finalize() moves
 * the tentative list behind the finalized one, and takeSnapshot() and rollback() carry the state
 * out and back in. One mutex guards the name, slot and both lists, while the id is fixed at
 * construction and needs no lock. The helpers below take no lock themselves, so the public methods
 * lock first and then pass them a list.
 */
#include "Sonavex/Diarizer/DiarizerSpeaker.h"

namespace sonavex {

namespace {

// Reads the list by reference, so the caller must hold the speaker's mutex; an empty list gives 0.
float durationOf(const std::vector<DiarizerSegment>& segments) {
    float total = 0;
    for (const auto& segment : segments) {
        total += segment.duration();
    }
    return total;
}

std::int64_t framesOf(const std::vector<DiarizerSegment>& segments) {
    std::int64_t total = 0;
    for (const auto& segment : segments) {
        total += segment.length();
    }
    return total;
}

// The last segment is copied out before it is removed, because pop_back() destroys it and returns
// nothing. An empty list gives none, since back() on an empty vector is undefined.
std::optional<DiarizerSegment> popBack(std::vector<DiarizerSegment>& segments) {
    if (segments.empty()) {
        return std::nullopt;
    }
    DiarizerSegment last = segments.back();
    segments.pop_back();
    return last;
}

}  // namespace

DiarizerSpeaker::DiarizerSpeaker(platform::system::UUID id, std::int64_t index,
                                 std::optional<std::string> name)
    : id_(id), name_(std::move(name)), index_(index) {}

// The lists are taken as the snapshot has them, without sorting them or checking their isFinalized
// values. The new mutex is not locked here, as no other thread can know the object yet.
DiarizerSpeaker::DiarizerSpeaker(const Snapshot& snapshot)
    : id_(platform::system::UUID::random()),
      name_(snapshot.name),
      index_(snapshot.index),
      finalized_(snapshot.finalizedSegments),
      tentative_(snapshot.tentativeSegments) {}

std::optional<std::string> DiarizerSpeaker::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void DiarizerSpeaker::setName(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

std::int64_t DiarizerSpeaker::index() const {
    std::lock_guard lock(mutex_);
    return index_;
}

void DiarizerSpeaker::setIndex(std::int64_t index) {
    std::lock_guard lock(mutex_);
    index_ = index;
}

std::vector<DiarizerSegment> DiarizerSpeaker::finalizedSegments() const {
    std::lock_guard lock(mutex_);
    return finalized_;
}

void DiarizerSpeaker::setFinalizedSegments(std::vector<DiarizerSegment> segments) {
    std::lock_guard lock(mutex_);
    finalized_ = std::move(segments);
}

std::vector<DiarizerSegment> DiarizerSpeaker::tentativeSegments() const {
    std::lock_guard lock(mutex_);
    return tentative_;
}

void DiarizerSpeaker::setTentativeSegments(std::vector<DiarizerSegment> segments) {
    std::lock_guard lock(mutex_);
    tentative_ = std::move(segments);
}

std::string DiarizerSpeaker::description() const {
    std::lock_guard lock(mutex_);
    // Reads the fields directly: calling name() or index() here would lock the non-recursive mutex
    // a second time on the same thread.
    return name_ ? *name_ : "Speaker " + std::to_string(index_);
}

bool DiarizerSpeaker::hasSegments() const {
    std::lock_guard lock(mutex_);
    return !finalized_.empty() || !tentative_.empty();
}

std::int64_t DiarizerSpeaker::segmentCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(finalized_.size() + tentative_.size());
}

std::int64_t DiarizerSpeaker::finalizedSegmentCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(finalized_.size());
}

std::int64_t DiarizerSpeaker::tentativeSegmentCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(tentative_.size());
}

std::optional<DiarizerSegment> DiarizerSpeaker::lastSegment() const {
    std::lock_guard lock(mutex_);
    // Chosen by list, not by comparing frames: any tentative segment wins over the finalized ones,
    // even if it starts earlier.
    if (!tentative_.empty()) {
        return tentative_.back();
    }
    if (!finalized_.empty()) {
        return finalized_.back();
    }
    return std::nullopt;
}

float DiarizerSpeaker::speechDuration() const {
    std::lock_guard lock(mutex_);
    // Both lists are summed under one lock, so a concurrent finalize() cannot make a segment count
    // twice or drop out of the total.
    return durationOf(finalized_) + durationOf(tentative_);
}

float DiarizerSpeaker::finalizedSpeechDuration() const {
    std::lock_guard lock(mutex_);
    return durationOf(finalized_);
}

float DiarizerSpeaker::tentativeSpeechDuration() const {
    std::lock_guard lock(mutex_);
    return durationOf(tentative_);
}

std::int64_t DiarizerSpeaker::numSpeechFrames() const {
    std::lock_guard lock(mutex_);
    return framesOf(finalized_) + framesOf(tentative_);
}

std::int64_t DiarizerSpeaker::numFinalizedSpeechFrames() const {
    std::lock_guard lock(mutex_);
    return framesOf(finalized_);
}

std::int64_t DiarizerSpeaker::numTentativeSpeechFrames() const {
    std::lock_guard lock(mutex_);
    return framesOf(tentative_);
}

void DiarizerSpeaker::rename(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

void DiarizerSpeaker::reassign(std::int64_t slot) {
    std::lock_guard lock(mutex_);
    index_ = slot;
}

void DiarizerSpeaker::finalize() {
    std::lock_guard lock(mutex_);
    // The tentative list is copied over before it is cleared. With finalized A, B and tentative C,
    // the result is A, B, C and an empty tentative list.
    finalized_.insert(finalized_.end(), tentative_.begin(), tentative_.end());
    tentative_.clear();
}

// The name, slot and id survive, so the speaker can go on in the same slot with no speech
// recorded.
void DiarizerSpeaker::reset() {
    std::lock_guard lock(mutex_);
    finalized_.clear();
    tentative_.clear();
}

// Replaces both lists whole, so segments added since the snapshot are gone. The id does not come
// from the snapshot and stays as it is.
void DiarizerSpeaker::rollback(const Snapshot& snapshot, bool keepingName) {
    std::lock_guard lock(mutex_);
    if (!keepingName) {
        name_ = snapshot.name;
    }
    index_ = snapshot.index;
    finalized_ = snapshot.finalizedSegments;
    tentative_ = snapshot.tentativeSegments;
}

DiarizerSpeaker::Snapshot DiarizerSpeaker::takeSnapshot() const {
    std::lock_guard lock(mutex_);
    return {name_, index_, finalized_, tentative_};
}

void DiarizerSpeaker::clearTentative(bool keepingCapacity) {
    std::lock_guard lock(mutex_);
    if (keepingCapacity) {
        tentative_.clear();
    } else {
        // clear() leaves the vector's allocation in place for refilling; swapping with an empty
        // temporary hands the allocation to the temporary, which frees it at the end of the
        // statement.
        std::vector<DiarizerSegment>().swap(tentative_);
    }
}

void DiarizerSpeaker::appendTentative(DiarizerSegment segment) {
    std::lock_guard lock(mutex_);
    tentative_.push_back(std::move(segment));
}

void DiarizerSpeaker::appendFinalized(DiarizerSegment segment) {
    std::lock_guard lock(mutex_);
    finalized_.push_back(std::move(segment));
}

// The flag is read before the segment's contents are moved into the chosen list, as std::move by
// itself is just a cast.
void DiarizerSpeaker::append(DiarizerSegment segment) {
    std::lock_guard lock(mutex_);
    (segment.isFinalized ? finalized_ : tentative_).push_back(std::move(segment));
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastTentative() {
    std::lock_guard lock(mutex_);
    return popBack(tentative_);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastFinalized() {
    std::lock_guard lock(mutex_);
    return popBack(finalized_);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLast(bool fromFinalized) {
    std::lock_guard lock(mutex_);
    return popBack(fromFinalized ? finalized_ : tentative_);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLast() {
    std::lock_guard lock(mutex_);
    return popBack(tentative_.empty() ? finalized_ : tentative_);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastIf(
    const std::function<bool(const DiarizerSegment&)>& predicate) {
    std::lock_guard lock(mutex_);
    // Same choice of list as popLast(). It is held by reference, so the removal below acts on the
    // speaker's own list and not on a copy.
    auto& list = tentative_.empty() ? finalized_ : tentative_;
    if (list.empty()) {
        return std::nullopt;
    }
    // This copy serves both the predicate and the return value, so it must be taken before
    // pop_back(). Removal comes after the predicate, which is what leaves the list whole if the
    // predicate throws.
    const DiarizerSegment candidate = list.back();
    if (!predicate(candidate)) {
        return std::nullopt;
    }
    list.pop_back();
    return candidate;
}

}  // namespace sonavex
