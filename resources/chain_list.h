// A doubly linked list of records with a cursor of its own, shared by the settings table, the
// keyed texture lists and the vertex-buffer registry.
#pragma once

#include <cstdint>

template <typename T>
struct ChainNode {
    T payload{};
    ChainNode* next = nullptr;
    ChainNode* prev = nullptr;
};

// Records that hold something beyond their own bytes give it back with ReleaseContents(); every
// removal calls it. Walks advance `cursor` rather than a local iterator, so walks over one list
// must not nest.
template <typename T>
class ChainList {
  public:
    using Node = ChainNode<T>;

    Node* first = nullptr;
    Node* last = nullptr;
    Node* cursor = nullptr;
    std::int32_t count = 0;

    ChainList() = default;
    ChainList(const ChainList&) = delete;
    ChainList& operator=(const ChainList&) = delete;
    // Frees the nodes but releases no payload: at exit the objects a payload refers to may
    // already be gone.
    ~ChainList() { FreeNodes(); }

    // A new node with a value-initialised payload, linked at the tail.
    Node* Append() {
        Node* node = new Node();
        if (count <= 0 || last == nullptr) {
            first = node;
            last = node;
        } else {
            last->next = node;
            node->prev = last;
            last = node;
        }
        ++count;
        return node;
    }

    void RemoveFirst() {
        if (count <= 0 || first == nullptr) return;
        Node* node = first;
        first = node->next;
        --count;
        if (count == 0 || first == nullptr) {
            first = nullptr;
            last = nullptr;
        } else {
            first->prev = nullptr;
        }
        Destroy(node);
    }

    void RemoveLast() {
        if (count <= 0 || last == nullptr) return;
        Node* node = last;
        last = node->prev;
        if (last != nullptr) last->next = nullptr;
        --count;
        if (count == 0 || last == nullptr) {
            first = nullptr;
            last = nullptr;
        }
        Destroy(node);
    }

    // Removes the node under `cursor` and answers the node now standing in its place: the new
    // head, the following node, or null when the tail went. A walk that removes continues with
    // the answer without advancing.
    Node* RemoveAtCursor() {
        if (count <= 0 || cursor == nullptr) return nullptr;
        if (cursor == first) {
            RemoveFirst();
            cursor = first;
            return cursor;
        }
        if (cursor == last) {
            cursor = nullptr;
            RemoveLast();
            return nullptr;
        }
        Node* node = cursor;
        cursor = node->next;
        node->prev->next = node->next;
        node->next->prev = node->prev;
        --count;
        Destroy(node);
        return cursor;
    }

    // Finds the node by identity; a node of another list leaves this one unchanged with
    // `cursor` null.
    void Remove(Node* node) {
        if (count <= 0) return;
        for (cursor = first; cursor != nullptr && cursor != node; cursor = cursor->next) {
        }
        if (cursor != nullptr) RemoveAtCursor();
    }

    void Clear() {
        for (Node* node = first; node != nullptr;) {
            Node* next = node->next;
            Destroy(node);
            node = next;
        }
        first = nullptr;
        last = nullptr;
        cursor = nullptr;
        count = 0;
    }

  private:
    static void Destroy(Node* node) {
        if constexpr (requires(T & record) { record.ReleaseContents(); }) {
            node->payload.ReleaseContents();
        }
        delete node;
    }

    void FreeNodes() {
        for (Node* node = first; node != nullptr;) {
            Node* next = node->next;
            delete node;
            node = next;
        }
    }
};
