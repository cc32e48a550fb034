#pragma once
// Sets a parameter as the editor does: one complete gesture around one value.
namespace guitest {

template <typename P, typename V>
void set(P& p, V v)
{
    p.openEditGesture();
    p.setFromEditor(v);
    p.closeEditGesture();
}

} // namespace guitest
