// Undefines the macros of packet_macros.h (no include guard: included once per unit header).
#undef VELMOR_PACKET_GETTER
#undef VELMOR_PACKET_SETTER
#undef VELMOR_PACKET_SPEC
#undef VELMOR_PACKET_VISIT
#undef VELMOR_PACKET_ROW
#undef VELMOR_PACKET_ELEMENT_NAMES
#undef VELMOR_PACKET_FIELD_NAMES
#undef VELMOR_PACKET_NAMES
