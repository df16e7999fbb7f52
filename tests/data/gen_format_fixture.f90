! Writes format_fixture.txt: reference renderings of the numeric edits, made by gfortran.
!   gfortran -O0 gen_format_fixture.f90 -o gen && ./gen > format_fixture.txt
! Each line is EDIT|VALUE|FIELD with the value as the hexadecimal pattern of its 64 bits (or
! the decimal integer for I edits), so that no decimal parsing enters the comparison.
!
! Left out on purpose, where the record layer's rules differ from gfortran's:
! - Fields too narrow for the leading zero of F and E forms: gfortran drops the optional zero
!   ([.500] for F4.3 of 0.5), the record layer keeps at least one digit before the point and
!   fills the field with asterisks. All widths below leave room for the zero.
! - The free-format forms (G24.15E3 with one digit before the point): gfortran's list-directed
!   output is its own; those renderings are checked against worked examples instead.
program gen_format_fixture
    use, intrinsic :: iso_fortran_env, only: int32, int64, real64
    use, intrinsic :: ieee_arithmetic, only: ieee_value, ieee_quiet_nan, ieee_positive_inf
    implicit none

    character(len=8), parameter :: real_edits(23) = [character(len=8) :: &
        'F8.2', 'F12.6', 'F12.4', 'F16.8', 'F11.4', 'F15.8', 'F5.0', &
        'E14.6', 'E12.4', 'E10.3', &
        'ES11.4', 'ES12.4', 'ES16.8', 'ES15.8', &
        'G12.4', 'G16.8', 'G11.4', 'G15.8', 'G23.16', 'G15.6E3', 'G24.15E3', 'G10.3', 'G12.4E3']
    character(len=4), parameter :: int_edits(5) = [character(len=4) :: 'I3', 'I4', 'I5', 'I12', 'I1']

    real(real64), allocatable :: values(:)
    integer(int32), parameter :: ints(17) = [0, 1, -1, 5, 9, -9, 10, 99, -99, 100, -100, 999, 1000, &
        -12, 12345, 2147483647, -2147483647 - 1]
    real(real64) :: x, base(40), nan, inf
    integer :: i, k, p
    character(len=64) :: field, edit_list

    nan = ieee_value(0.0_real64, ieee_quiet_nan)
    inf = ieee_value(0.0_real64, ieee_positive_inf)
    base = [ 0.0_real64, 1.0_real64, 0.5_real64, 0.125_real64, 0.375_real64, 2.5_real64, 3.5_real64, &
        0.05_real64, 0.099996_real64, 0.0999996_real64, 0.09999999999999999_real64, 0.1_real64, &
        123.456_real64, 999.96_real64, 999.9996_real64, 9999.5_real64, 99999.5_real64, &
        12345.678_real64, 1.0e-120_real64, -2.5e-9_real64, 1.5_real64, -4.2e-5_real64, &
        1.0e-300_real64, -234567.8_real64, 1.0e-100_real64, 1.0e-15_real64, 0.55_real64, &
        12345678.9_real64, 1.0e100_real64, 1.0e300_real64, -0.00004_real64, 632.8_real64, &
        -0.00012_real64, 0.03125_real64, 12.5_real64, 3.141592653589793_real64, &
        1.0e15_real64, 999999999999999.9_real64, 5.0e-324_real64, 1.7976931348623157e308_real64 ]

    ! Around every power of ten from 1e-5 to 1e17: the power itself and its neighbours that
    ! round up to it at 4, 8 and 15 significant digits.
    allocate(values(0))
    ! -base holds the negative zero.
    values = [ base, -base, nan, inf, -inf ]
    do p = -5, 17
        x = 10.0_real64 ** p
        values = [ values, x, x * (1.0_real64 - 4.0e-5_real64), x * (1.0_real64 - 4.0e-9_real64), &
            x * (1.0_real64 - 4.0e-16_real64), -x * (1.0_real64 - 4.0e-5_real64) ]
    end do

    do k = 1, size(real_edits)
        edit_list = '(' // trim(real_edits(k)) // ')'
        do i = 1, size(values)
            write(field, edit_list) values(i)
            write(*, '(A,"|",Z16.16,"|",A)') trim(real_edits(k)), transfer(values(i), 0_int64), &
                field(1:edit_width(real_edits(k)))
        end do
    end do
    do k = 1, size(int_edits)
        edit_list = '(' // trim(int_edits(k)) // ')'
        do i = 1, size(ints)
            write(field, edit_list) ints(i)
            write(*, '(A,"|",I0,"|",A)') trim(int_edits(k)), ints(i), field(1:edit_width(int_edits(k)))
        end do
    end do

contains

    integer function edit_width(edit)
        character(len=*), intent(in) :: edit
        integer :: first, last
        first = verify(edit, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')
        last = scan(edit, '.')
        if (last == 0) last = len_trim(edit) + 1
        read(edit(first:last - 1), *) edit_width
    end function edit_width

end program gen_format_fixture
