// SPDX-License-Identifier: MIT
// The Solidity side of the struct gas benchmark: the same operations as struct_gas.zl, written
// as a Solidity developer writes them (a struct pushed whole, members reached through the
// array and the mapping, a memory copy returned).
pragma solidity 0.8.39;

contract StructGas {
    struct Order {
        address maker;
        uint256 price;
        uint256 qty;
    }

    struct Listing {
        address maker;
        uint256 price;
        string note;
    }

    struct Profile {
        address owner;
        uint256 age;
        uint256 karma;
    }

    Order[] private orders;
    Listing[] private listings;
    mapping(address => Profile) private profiles;

    function place(uint256 price, uint256 qty) external {
        orders.push(Order(msg.sender, price, qty));
    }

    function list(uint256 price, string calldata note) external {
        listings.push(Listing(msg.sender, price, note));
    }

    function reprice(uint256 i, uint256 price) external {
        orders[i].price = price;
    }

    function price_of(uint256 i) external view returns (uint256) {
        return orders[i].price;
    }

    function order(uint256 i) external view returns (Order memory) {
        return orders[i];
    }

    function listing(uint256 i) external view returns (Listing memory) {
        return listings[i];
    }

    function set_age(uint256 age) external {
        profiles[msg.sender].age = age;
    }

    function age_of(address a) external view returns (uint256) {
        return profiles[a].age;
    }
}
