// Undefines the macros of field_macros.h (no include guard: included once per binding header).
#undef VELMOR_FIELD_ACCESSORS
#undef VELMOR_FIELD_VISIT
#undef VELMOR_FIELDS
#undef VELMOR_ITEM
#undef VELMOR_COLLECTION
#undef VELMOR_ITEM_TYPE
#undef VELMOR_COLLECTION_TYPE
#undef VELMOR_DOCUMENT_GETTER
