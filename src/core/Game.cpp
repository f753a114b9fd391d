// The game layer's library: the eleven subsystems live in the folders beside this one.
namespace vg {}
