// End-to-end tests of the four menus (being written).
