// The platform layer: local stand-ins for the outside services the game talks to.
namespace platform {}
