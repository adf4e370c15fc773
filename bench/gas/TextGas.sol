// SPDX-License-Identifier: MIT
// The Solidity side of the gas benchmark: the same three operations as text_gas.zl, written
// as a Solidity developer writes them (external functions, call-data parameters).
pragma solidity 0.8.39;

contract TextGas {
    string private label;

    event Labelled(string value);

    function set_label(string calldata value) external {
        label = value;
    }

    function get_label() external view returns (string memory) {
        return label;
    }

    function announce(string calldata value) external {
        emit Labelled(value);
    }
}
