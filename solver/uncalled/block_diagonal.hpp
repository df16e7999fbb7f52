// Link steps and 2 x 2 block arithmetic for stacks in which no diffraction order couples to
// another, so that every field matrix is, per order, one 2 x 2 block. The system keeps these
// forms without a caller in a run; they are built and tested like the rest. A run's link steps
// are refl_to_adm and adm_to_refl (solver/recursion.hpp), which work on the per-order blocks
// inside full matrices when the blocks' BlockShape says so.
//
// With M = n_orders, the block of order i (0-based) of a full 2M x 2M field matrix F is
// [[F(i,i), F(i,M+i)], [F(M+i,i), F(M+i,M+i)]]; every other element is off-block.
// A compact matrix is an M x 4 view whose row i holds that block row by row:
// columns 0..3 = (1,1), (1,2), (2,1), (2,2).
//
// Every routine does nothing for n_orders < 1. Each order is read whole before it is written,
// so an output may share storage with an input of the same form.
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

// X := per-order inverse. A block whose determinant has both parts within 1e-10 (inclusive)
// is inverted with the determinant replaced by the single-precision 1e-10 widened to double,
// so the result stays finite. info := 0 always.
void bd_inv(int n_orders, MatRef x, int& info);

// Z := X + Y, element by element (all compact).
void bd_add(int n_orders, MatRef x, MatRef y, MatRef z);

// Per order, block of P := block of Q times X (Q, P full; X compact).
// Off-block elements of P are left as they were.
void bd_mul_to_full(int n_orders, MatRef q, MatRef x, MatRef p);

// P := 0 everywhere, then per order block of P := X times Y (X, Y compact; P full).
void bd_bd_mul_to_full(int n_orders, MatRef x, MatRef y, MatRef p);

// Per order Z := X times block of Q (X, Z compact; Q full).
void bd_mul_to_bd(int n_orders, MatRef x, MatRef q, MatRef z);

// Per order Z := block of Q times X (X, Z compact; Q full).
void bd_mul_to_bd_rev(int n_orders, MatRef q, MatRef x, MatRef z);

// Layer-top step on the order blocks, with compact mode blocks and full bnd_matrix and
// trans_matrix: F = w_plus + w_minus X, X := (v_plus + v_minus X) F^-1, T := T F^-1.
// Off-block elements of bnd_matrix are set to zero; those of trans_matrix are kept.
void refl_to_adm_bd(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, MatRef bnd_matrix,
                    MatRef trans_matrix, int n_orders);

// Layer-bottom step on the order blocks: R = (v_minus - X w_minus)^-1 (X w_plus - v_plus)
// replaces X, and T := T (w_plus + w_minus R). Off-block elements as in refl_to_adm_bd.
void adm_to_refl_bd(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, MatRef bnd_matrix,
                    MatRef trans_matrix, int n_orders);

}  // namespace vexint
